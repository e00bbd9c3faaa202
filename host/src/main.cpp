#include <cstdio>
#include "embedded_web.hpp"

int main() {
  std::printf("%zu files\n", vl::embeddedWeb().size());
}
