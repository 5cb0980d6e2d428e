# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread flavour,
# for std::thread and std::mutex), everything linked statically so the program needs no DLL
# but the system's. The libraries come from the prefix that scripts/build-windows-libs fills,
# named by DAV_WINDOWS_DEPS (a cache variable, or the environment variable of that name).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(dav_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${dav_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${dav_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${dav_mingw_triplet}-windres)
set(CMAKE_AR ${dav_mingw_triplet}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${dav_mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

if(NOT DAV_WINDOWS_DEPS AND DEFINED ENV{DAV_WINDOWS_DEPS})
  set(DAV_WINDOWS_DEPS "$ENV{DAV_WINDOWS_DEPS}")
endif()
# try_compile projects read this file again: hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DAV_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${dav_mingw_triplet})
if(DAV_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${DAV_WINDOWS_DEPS})
  # pkg-config reads only the prefix's own .pc files, never the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} ${DAV_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
