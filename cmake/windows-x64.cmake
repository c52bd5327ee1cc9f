# Builds Vossik for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix);
# the programs and tests it makes run here under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
# A Qt built for Windows (./dev.sh windows) is found in its own prefix, as Qt's own
# toolchain file finds it.
if(VOSSIK_QT_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${VOSSIK_QT_PREFIX})
endif()
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOSSIK_QT_PREFIX VOSSIK_WINDOWS_RUNTIME_DLLS)
# One .exe a program, with no MinGW runtime DLLs to carry beside it; except beside
# Qt's DLLs, which use the runtime's DLLs, so that one C++ runtime serves both.
if(NOT VOSSIK_WINDOWS_RUNTIME_DLLS)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()
