# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# Qt for MinGW and the other Windows libraries are looked up in two folders,
# given by the environment (defaults: the cache folders the scripts fill).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{SARVINAK_MINGW_QT})
  set(SARVINAK_MINGW_QT "$ENV{SARVINAK_MINGW_QT}")
else()
  set(SARVINAK_MINGW_QT /var/cache/sarvinak/qtbuild/qt6-mingw64)
endif()
if(DEFINED ENV{SARVINAK_MINGW_DEPS})
  set(SARVINAK_MINGW_DEPS "$ENV{SARVINAK_MINGW_DEPS}")
else()
  set(SARVINAK_MINGW_DEPS /var/cache/sarvinak/deps-mingw64)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SARVINAK_MINGW_QT} ${SARVINAK_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "${SARVINAK_MINGW_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# moc, rcc and uic come from the host's Qt of the same version.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# ctest runs the Windows test programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env "SARVINAK_MINGW_QT=${SARVINAK_MINGW_QT}" ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
