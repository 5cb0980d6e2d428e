# DAV_SANITIZE=address,undefined or DAV_SANITIZE=thread applies to everything built here.
# The sanitizer trees are built without a build type: no optimisation (the cheapest compile;
# the sanitizers find the same faults) and line tables only (-g1), which is all a sanitizer
# report needs for file and line and a fraction of full debug information to write and link.
# lld, when present, links the large instrumented test programs several times faster.
if(DAV_SANITIZE)
  add_compile_options(-fsanitize=${DAV_SANITIZE} -fno-omit-frame-pointer -O0 -g1)
  add_link_options(-fsanitize=${DAV_SANITIZE})
  if(DAV_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  find_program(DAV_LLD ld.lld)
  if(DAV_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# DAV_FUZZ=ON (with clang) instruments everything for libFuzzer's coverage feedback; the fuzz
# executables of tests/fuzz link the fuzzer itself.
option(DAV_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(DAV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
