# Libraries from the system (installed by scripts/install-deps), or for the Windows cross
# build from the static prefix that scripts/build-windows-libs fills.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
if(WIN32)
  # liblzma has no pkg-config file there; its package sets LZMA_API_STATIC for its users.
  # The target takes the Linux build's name, so every folder links the same on both.
  find_package(liblzma CONFIG REQUIRED)
  add_library(PkgConfig::LIBLZMA INTERFACE IMPORTED)
  target_link_libraries(PkgConfig::LIBLZMA INTERFACE liblzma::liblzma)
  # The static libzip needs what its pkg-config file lists as private: zlib and advapi32.
  target_link_libraries(PkgConfig::LIBZIP INTERFACE ZLIB::ZLIB advapi32)
  return()
endif()
# The extra HTTPS authority hooks into curl's OpenSSL context.
find_package(OpenSSL REQUIRED)
pkg_check_modules(LIBLZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext)
