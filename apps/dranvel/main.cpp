#include <cstdio>

int main() {
  std::puts("dranvel");
  return 0;
}
