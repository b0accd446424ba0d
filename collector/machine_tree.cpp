/*
 * Holds a tree of keys in memory and answers the store interface from it. MakeNode and AddProgram
 * add the nodes; reads go through Find, which remembers the parent key of the last lookup and
 * falls back to Walk. Nodes are added but not removed, and each sits in its own allocation, so the
 * raw pointers in by_key and in the remembered parent stay valid as the tree grows. A node keeps
 * its children twice: in stored order for enumeration, by folded name for lookup.
 */
#include "collector/machine_tree.h"

#include "collector/registry.h"
#include "platform/text/text.h"

namespace kest::collector {

using settings::StoreValue;

MachineTree::MachineTree() : top_(std::make_unique<Node>()) {}
MachineTree::~MachineTree() = default;

// Children are looked up by their folded name: a view of a thousand
// packages compared name by name, case folded each time, took half a second.
MachineTree::Node* MachineTree::Find(std::string_view path) const {
  const std::size_t cut = path.rfind('\\');
  // When the last separator is missing, first or final, there is no parent and name to split, so
  // the whole path is walked.
  if (cut == std::string_view::npos || cut == 0 || cut + 1 == path.size()) return Walk(path);
  const std::string_view parent = path.substr(0, cut);
  // The parent is compared exactly, unfolded: another spelling of the same key only costs a walk.
  // After a failed walk the node stays null, so the next call walks again and finds a key made in
  // the meantime.
  if (last_parent_node_ == nullptr || parent != last_parent_) {
    last_parent_node_ = Walk(parent);
    if (last_parent_node_ == nullptr) {
      last_parent_.clear();
      return nullptr;
    }
    last_parent_ = std::string(parent);
  }
  const auto it = last_parent_node_->by_key.find(text::FoldKey(path.substr(cut + 1)));
  return it == last_parent_node_->by_key.end() ? nullptr : it->second;
}

MachineTree::Node* MachineTree::Walk(std::string_view path) const {
  Node* node = top_.get();
  for (const std::string& part : SplitKeyPath(path)) {
    const auto it = node->by_key.find(text::FoldKey(part));
    if (it == node->by_key.end()) return nullptr;
    node = it->second;
  }
  return node;
}

MachineTree::Node* MachineTree::MakeNode(std::string_view path) {
  Node* node = top_.get();
  for (const std::string& part : SplitKeyPath(path)) {
    std::string folded = text::FoldKey(part);
    const auto it = node->by_key.find(folded);
    // An existing level keeps the spelling it was first made with; a later path whose part folds
    // to the same key lands on the same node.
    if (it != node->by_key.end()) {
      node = it->second;
      continue;
    }
    node->children.push_back(std::make_unique<Node>());
    Node* next = node->children.back().get();
    next->name = part;
    node->by_key.emplace(std::move(folded), next);
    node = next;
  }
  return node;
}

void MachineTree::Make(std::string_view path) { MakeNode(path); }

void MachineTree::Put(std::string_view path, std::string_view name, std::string_view value) {
  // Values are appended without a check for the name: with two of one name, ValueAt lists both and
  // GetValue answers with the first.
  MakeNode(path)->values.push_back(StoreValue::String(name, value));
}

void MachineTree::Put(std::string_view path, const StoreValue& value) {
  MakeNode(path)->values.push_back(value);
}

bool MachineTree::AddProgram(std::string_view list, std::string_view subkey,
                             const std::vector<StoreValue>& values) {
  Node* parent = Find(list);
  if (parent == nullptr) parent = MakeNode(list);
  std::string folded = text::FoldKey(subkey);
  // Both this test and the new entry use the folded name, so a subkey differing only in spelling
  // that folds away is refused. The count goes up only for programs really added.
  if (parent->by_key.count(folded) != 0) return false;
  parent->children.push_back(std::make_unique<Node>());
  Node* node = parent->children.back().get();
  node->name = std::string(subkey);
  node->values = values;
  parent->by_key.emplace(std::move(folded), node);
  ++packages_;
  return true;
}

bool MachineTree::AddDevice(const LiveDevice& d) {
  static const std::string config =
      DynDataRootName() + "\\" + kConfigManagerEnumKey + "\\";
  static const std::string hardware =
      std::string(settings::RootName(settings::Root::kLocalMachine)) + "\\" + kEnumKey + "\\";
  const std::string entry = config + d.key;
  // The test comes before the first write, so a repeated key leaves the tree and the count as they
  // were.
  if (Has(entry)) return false;
  Make(entry);
  Put(entry, "HardWareKey", d.hardware_key);
  if (d.problem != 0) Put(entry, StoreValue::Dword("Problem", static_cast<std::uint32_t>(d.problem)));
  const std::string hw = hardware + d.hardware_key;
  Make(hw);
  Put(hw, "Class", d.device_class);
  Put(hw, "DeviceDesc", d.description);
  Put(hw, "Mfg", d.manufacturer);
  Put(hw, "Driver", d.driver);
  ++devices_;
  return true;
}

void MachineTree::Note(const std::vector<std::string>& problems) {
  problems_.insert(problems_.end(), problems.begin(), problems.end());
}

void MachineTree::Refuse(std::string why) {
  if (refusal_.empty())
    refusal_ = std::move(why);
  else
    Note(std::move(why));
}

bool MachineTree::KeyExists(std::string_view path) { return Find(path) != nullptr; }
long MachineTree::CreateKey(std::string_view) { return settings::kStoreAccessDenied; }
long MachineTree::DeleteKey(std::string_view) { return settings::kStoreAccessDenied; }
long MachineTree::SetValue(std::string_view, const StoreValue&) { return settings::kStoreAccessDenied; }
long MachineTree::DeleteValue(std::string_view, std::string_view) { return settings::kStoreAccessDenied; }

long MachineTree::SubkeyAt(std::string_view path, std::size_t index, std::string& name) {
  const Node* node = Find(path);
  if (node == nullptr) return settings::kStoreNotFound;
  // Indexes count from 0 in stored order. The code for an index past the end differs from the one
  // for a missing key, so a caller can tell a finished list from an absent one; name is left
  // untouched in both cases.
  if (index >= node->children.size()) return settings::kStoreNoMoreItems;
  name = node->children[index]->name;
  return settings::kStoreSuccess;
}

long MachineTree::ValueAt(std::string_view path, std::size_t index, StoreValue& value) {
  const Node* node = Find(path);
  if (node == nullptr) return settings::kStoreNotFound;
  if (index >= node->values.size()) return settings::kStoreNoMoreItems;
  value = node->values[index];
  return settings::kStoreSuccess;
}

long MachineTree::GetValue(std::string_view path, std::string_view name, StoreValue& value) {
  const Node* node = Find(path);
  if (node == nullptr) return settings::kStoreNotFound;
  for (const StoreValue& v : node->values) {
    if (text::KeyEqual(v.name, name)) {
      value = v;
      return settings::kStoreSuccess;
    }
  }
  return settings::kStoreNotFound;
}

}  // namespace kest::collector
