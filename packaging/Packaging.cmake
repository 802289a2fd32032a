# The installable tree as a relocatable TGZ: one top-level directory holding
# bin/brevaro-desktop and its modules in bin/plugins, and the package marker. Qt, QCoro, SQLite,
# libsodium, libarchive and QtKeychain come from the system's packages
# (scripts/setup-deps), so the tree carries the program only. scripts/make-update-release turns the
# package into a signed update release.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(BREVARO_PACKAGE_ARCH aarch64)
else()
  set(BREVARO_PACKAGE_ARCH x86_64)
endif()
if(APPLE)
  set(BREVARO_PACKAGE_TARGET darwin)
elseif(WIN32)
  set(BREVARO_PACKAGE_TARGET windows)
else()
  set(BREVARO_PACKAGE_TARGET linux)
endif()

# The marker at the tree's root that lets the program replace the tree when
# it updates itself. It is its own component, left out of a plain
# `cmake --install`: a program installed into a shared prefix such as
# /usr/local must never replace that prefix.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-marker.json.in
               ${PROJECT_BINARY_DIR}/packaging/${BREVARO_PACKAGE_MARKER} @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${BREVARO_PACKAGE_MARKER} DESTINATION .
        COMPONENT package_marker EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME brevaro-desktop)
set(CPACK_PACKAGE_VENDOR "Brevaro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME
    "brevaro-desktop-${PROJECT_VERSION}-${BREVARO_PACKAGE_TARGET}-${BREVARO_PACKAGE_ARCH}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
# Only the application's own component and the marker: test and development tools stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};package_marker;/")
include(CPack)
