#include <cstdio>

int main() {
  std::puts("kest 1.2.1001");
  return 0;
}
