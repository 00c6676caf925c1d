# Writes OUTPUT, a C++ file that holds the two built bridge scripts, PAGE_SCRIPT
# and CHANNEL_SCRIPT, as the texts `bridge_script()` and
# `bridge_channel_script()` of page_bridge.h. Run with cmake -P at build time.
function(char_array name file out)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${out} "constexpr char ${name}[${byte_count} + 1] = {\n    ${bytes}'\\0'};\n" PARENT_SCOPE)
endfunction()

char_array(kBridgeScript ${PAGE_SCRIPT} page_array)
char_array(kChannelScript ${CHANNEL_SCRIPT} channel_array)
file(WRITE ${OUTPUT} "// Generated from the built bridge scripts; do not edit.\n"
  "#include \"page_bridge.h\"\n\nnamespace vesk {\nnamespace {\n\n"
  "${page_array}\n${channel_array}\n}  // namespace\n\n"
  "const std::string& bridge_script() {\n"
  "  static const std::string script(kBridgeScript, sizeof(kBridgeScript) - 1);\n"
  "  return script;\n}\n\n"
  "const std::string& bridge_channel_script() {\n"
  "  static const std::string script(kChannelScript, sizeof(kChannelScript) - 1);\n"
  "  return script;\n}\n\n"
  "}  // namespace vesk\n")
