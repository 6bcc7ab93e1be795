#include "cli/run.h"

int main(int argc, char** argv) {
  return mojiyose::run(argc, argv);
}
