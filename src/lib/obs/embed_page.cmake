# Writes OUTPUT, a C++ file that holds the bytes of INPUT as the browser-source
# page text. Run with cmake -P at build time.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from the built browser-source page; do not edit.\n"
  "#include \"lib/obs/obs_page.h\"\n\nnamespace vesk {\nnamespace {\n"
  "constexpr char kObsPage[${byte_count} + 1] = {\n    ${bytes}'\\0'};\n}  // namespace\n\n"
  "std::string_view obs_page_html() {\n  return {kObsPage, ${byte_count}};\n}\n\n}  // namespace vesk\n")
