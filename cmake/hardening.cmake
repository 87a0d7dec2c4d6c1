# Hardening of everything the build links, the flags Debian's own packages carry: a stack
# protector, position-independent executables, read-only relocations bound at start, and the
# checked variants of the C library's string and memory functions.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection)
add_link_options(LINKER:-z,relro LINKER:-z,now)

# The checked functions need optimisation, and the sanitizers bring checks of their own that do
# not mix with them.
if(NOT TARVO_SANITIZE AND NOT TARVO_FUZZ)
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
endif()
