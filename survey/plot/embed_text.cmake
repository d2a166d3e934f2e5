# cmake -DOUT=file.cpp -DINPUTS="name=path;..." -P embed_text.cmake
# Writes a C++ source defining, for each input, `const char* const name`
# holding the file's bytes (as hex, so no byte of the text needs escaping).
set(body "// Made at build time from the viewer's script and style.\nnamespace survey::companion {\n")
foreach(pair ${INPUTS})
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${hex}")
  string(APPEND body "namespace { const char ${name}_bytes[] = {${chars} 0}; }\n")
  string(APPEND body "extern const char* const ${name};\nconst char* const ${name} = ${name}_bytes;\n")
endforeach()
string(APPEND body "}  // namespace survey::companion\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
