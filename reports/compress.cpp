/*
 * Packs a file against a 4096-byte ring of the bytes just before the current one, in the LZSS
 * manner: a run found in the ring becomes a two-byte pair, and other bytes go out as they are.
 * CompressFile opens both files and hands a Reader and a Writer to Encode, which asks Trees for
 * the longest match as it moves along. Insert leaves its answer in match_position and
 * match_length, and the next Insert overwrites it.
 */
#include "reports/compress.h"
#include "platform/text/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <memory>
#include <vector>

namespace kest::reports {
namespace {

constexpr int kRing = 4096;       // N: ring size
constexpr int kLongest = 18;      // F: longest match
// A pair takes two bytes, so three is the shortest run that saves one. Lengths 3 to 18 then fit in
// four bits as 0 to 15.
constexpr int kThreshold = 2;     // a match must be longer than this
constexpr int kNil = kRing;       // no node
constexpr int kStart = kRing - kLongest;  // 4078: where the first byte goes
constexpr int kBlock = 4096;

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  bool Close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_;
};

// Block-wise reading: every byte of the file exactly once; a failed read
// (not the end of the file) is remembered, so the caller reports it
// instead of a shortened stream.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd) {}
  // The next byte, or -1 at the end of the input or after a failure.
  int Next() {
    if (pos_ == fill_) {
      if (ended_) return -1;
      ssize_t n;
      do {
        n = ::read(fd_, buffer_.data(), buffer_.size());
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        ended_ = true;
        failed_ = n < 0;
        return -1;
      }
      fill_ = static_cast<size_t>(n);
      pos_ = 0;
    }
    return buffer_[pos_++];
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  std::array<unsigned char, kBlock> buffer_{};
  size_t fill_ = 0;
  size_t pos_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  bool Put(const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      buffer_[fill_++] = bytes[i];
      if (fill_ == buffer_.size() && !Flush()) return false;
    }
    return true;
  }
  // A write may take only part of the buffer, so the loop goes on from where it stopped. Put
  // flushes only full blocks; the rest needs a last call.
  bool Flush() {
    size_t done = 0;
    while (done < fill_) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, fill_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    fill_ = 0;
    return true;
  }

 private:
  int fd_;
  std::array<unsigned char, kBlock> buffer_{};
  size_t fill_ = 0;
};

// The ring and its trees. Kept per compression: positions the input has
// not written yet start at 0 every time, so one file's output never
// depends on what was compressed before it.
struct Trees {
  // The 17 extra bytes repeat the start of the ring, so a string of 18 bytes beginning at 4095 can
  // be compared without wrapping.
  std::array<unsigned char, kRing + kLongest - 1> ring{};
  std::array<int, kRing + 1> left{};
  // Slots 4097 to 4352 are the roots, one for each first byte: strings starting with byte 65 hang
  // to the right of 4162.
  std::array<int, kRing + 257> right{};
  std::array<int, kRing + 1> parent{};
  int match_position = 0;
  int match_length = 0;

  Trees() {
    for (int i = kRing + 1; i <= kRing + 256; ++i) right[static_cast<size_t>(i)] = kNil;
    for (int i = 0; i < kRing; ++i) parent[static_cast<size_t>(i)] = kNil;
  }

  // Searches the tree of the string at r's first byte for the longest
  // match and puts r into it; among strings equal in all 18 bytes the
  // newest stays in the tree.
  void Insert(int r) {
    int cmp = 1;
    const unsigned char* key = &ring[static_cast<size_t>(r)];
    int p = kRing + 1 + key[0];
    right[static_cast<size_t>(r)] = left[static_cast<size_t>(r)] = kNil;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (right[static_cast<size_t>(p)] != kNil) {
          p = right[static_cast<size_t>(p)];
        } else {
          right[static_cast<size_t>(p)] = r;
          parent[static_cast<size_t>(r)] = p;
          return;
        }
      } else {
        if (left[static_cast<size_t>(p)] != kNil) {
          p = left[static_cast<size_t>(p)];
        } else {
          left[static_cast<size_t>(p)] = r;
          parent[static_cast<size_t>(r)] = p;
          return;
        }
      }
      // Strings in one tree share their first byte, so comparing starts at the second.
      int i = 1;
      for (; i < kLongest; ++i) {
        cmp = static_cast<int>(key[i]) - static_cast<int>(ring[static_cast<size_t>(p + i)]);
        if (cmp != 0) break;
      }
      if (i > match_length) {
        match_position = p;
        match_length = i;
        if (i >= kLongest) break;
      }
    }
    // r replaces p, which leaves the tree.
    const auto up = static_cast<size_t>(p);
    const auto ur = static_cast<size_t>(r);
    parent[ur] = parent[up];
    left[ur] = left[up];
    right[ur] = right[up];
    // Without a child the index is kNil, and the write lands in the spare last slot of parent.
    parent[static_cast<size_t>(left[up])] = r;
    parent[static_cast<size_t>(right[up])] = r;
    // A root has only a right child, so the other branch never indexes left, which has no slots
    // for roots, with a root.
    if (right[static_cast<size_t>(parent[up])] == p)
      right[static_cast<size_t>(parent[up])] = r;
    else
      left[static_cast<size_t>(parent[up])] = r;
    parent[up] = kNil;
  }

  void Delete(int p) {
    const auto up = static_cast<size_t>(p);
    // Positions never inserted, or replaced by a newer equal string, are in no tree and need
    // nothing.
    if (parent[up] == kNil) return;
    int q;
    if (right[up] == kNil) {
      q = left[up];
    } else if (left[up] == kNil) {
      q = right[up];
    } else {
      // With two children, the greatest node of the left subtree takes p's place, which keeps the
      // order.
      q = left[up];
      if (right[static_cast<size_t>(q)] != kNil) {
        do {
          q = right[static_cast<size_t>(q)];
        } while (right[static_cast<size_t>(q)] != kNil);
        const auto uq = static_cast<size_t>(q);
        right[static_cast<size_t>(parent[uq])] = left[uq];
        parent[static_cast<size_t>(left[uq])] = parent[uq];
        left[uq] = left[up];
        parent[static_cast<size_t>(left[up])] = q;
      }
      right[static_cast<size_t>(q)] = right[up];
      parent[static_cast<size_t>(right[up])] = q;
    }
    parent[static_cast<size_t>(q)] = parent[up];
    if (right[static_cast<size_t>(parent[up])] == p)
      right[static_cast<size_t>(parent[up])] = q;
    else
      left[static_cast<size_t>(parent[up])] = q;
    parent[up] = kNil;
  }
};

bool Encode(Reader& in, Writer& out) {
  auto trees = std::make_unique<Trees>();
  Trees& t = *trees;
  std::array<unsigned char, 17> code{};
  unsigned char mask = 1;
  size_t code_length = 1;
  // s is where the next byte goes, 18 places past r on the ring: (4078 + 18) & 4095 is 0.
  int s = 0;
  int r = kStart;
  for (int i = 0; i < kStart; ++i) t.ring[static_cast<size_t>(i)] = ' ';
  int len = 0;
  for (; len < kLongest; ++len) {
    const int c = in.Next();
    if (c < 0) break;
    t.ring[static_cast<size_t>(r + len)] = static_cast<unsigned char>(c);
  }
  if (in.failed()) return false;
  if (len == 0) return true;
  // The strings starting in the spaces before the input go in first, so leading spaces can already
  // match. r comes last because the loop needs the match found for r.
  for (int i = 1; i <= kLongest; ++i) t.Insert(r - i);
  t.Insert(r);
  do {
    if (t.match_length > len) t.match_length = len;
    if (t.match_length <= kThreshold) {
      t.match_length = 1;
      code[0] |= mask;
      code[code_length++] = t.ring[static_cast<size_t>(r)];
    } else {
      // Position 4060 (0xFDC) with length 5 becomes 0xDC and 0xF2: the low eight bits, then the
      // high four beside 5 - 3.
      code[code_length++] = static_cast<unsigned char>(t.match_position & 0xFF);
      code[code_length++] = static_cast<unsigned char>(((t.match_position >> 4) & 0xF0) |
                                                       (t.match_length - (kThreshold + 1)));
    }
    mask = static_cast<unsigned char>(mask << 1);
    if (mask == 0) {
      if (!out.Put(code.data(), code_length)) return false;
      code[0] = 0;
      mask = 1;
      code_length = 1;
    }
    const int last = t.match_length;
    int i = 0;
    for (; i < last; ++i) {
      const int c = in.Next();
      if (c < 0) break;
      // The old string leaves its tree before its bytes change, since its place there depends on
      // them.
      t.Delete(s);
      t.ring[static_cast<size_t>(s)] = static_cast<unsigned char>(c);
      if (s < kLongest - 1) t.ring[static_cast<size_t>(s + kRing)] = static_cast<unsigned char>(c);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      t.Insert(r);
    }
    if (in.failed()) return false;
    // With the input used up, nothing replaces the bytes passed over; len shrinks until no byte is
    // left to encode.
    for (; i < last; ++i) {
      t.Delete(s);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      if (--len != 0) t.Insert(r);
    }
  } while (len > 0);
  // A last group of fewer than eight items goes out with its unused flag bits at 0.
  if (code_length > 1 && !out.Put(code.data(), code_length)) return false;
  return out.Flush();
}

}  // namespace

int32_t CompressFile(const std::string& source, const std::string& target) {
  FileHandle in(text::OpenRegularFile(source));
  if (!in.ok()) return -1;
  FileHandle out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660));
  if (!out.ok()) return -1;
  Reader reader(in.get());
  Writer writer(out.get());
  const bool encoded = Encode(reader, writer);
  in.Close();
  const bool closed = out.Close();
  // A failed close of the target counts as failure, since write errors can first show there. The
  // incomplete target is left in place.
  return encoded && closed ? 0 : -1;
}

int32_t FileSizeOf(const std::string& path) {
  FileHandle file(text::OpenRegularFile(path));
  if (!file.ok()) return -1;
  const off_t end = ::lseek(file.get(), 0, SEEK_END);
  if (end < 0 || end > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(end);
}

}  // namespace kest::reports
