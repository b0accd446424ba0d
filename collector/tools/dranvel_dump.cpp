// dranvel_dump W WS WH: prints the hand-over files as the golden tests see
// them. Each argument is a physical name as the collector's settings give it.
// Enciphered files open with the workstation's hand-over key, as dranvel's.
#include <cstdio>

#include "collector/dump.h"
#include "collector/handover/handover_files.h"
#include "collector/handover_key.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dranvel_dump W WS WH\n");
    return 2;
  }
  kest::collector::DataFileName_W = argv[1];
  kest::collector::DataFileName_WS = argv[2];
  kest::collector::DataFileName_WH = argv[3];
  kest::collector::HandOverKey key;
  kest::collector::ReadHandOverKey(key);
  kest::collector::UseHandOverKey(key);
  const std::string dump = kest::collector::DumpHandoverFiles();
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return 0;
}
