// A harmless stand-in for an installer in the Windows tests: writes its
// command-line arguments to the file that VESK_TEST_INSTALLER_MARKER names.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* marker = std::getenv("VESK_TEST_INSTALLER_MARKER");
  if (!marker)
    return 1;
  std::FILE* out = std::fopen(marker, "w");
  if (!out)
    return 1;
  for (int i = 1; i < argc; ++i)
    std::fprintf(out, "%s%s", i > 1 ? " " : "", argv[i]);
  std::fprintf(out, "\n");
  std::fclose(out);
  return 0;
}
