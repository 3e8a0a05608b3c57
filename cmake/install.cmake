# Installing VelmoChat as a desktop program, and the installer file that
# updates download.
#
# Layout below the prefix (a per-user ~/.local unless told otherwise):
#   lib/velmo-chat/velmo-chat      the program folder, replaced whole by an update:
#                                  the launcher, and velmo-chat-window beside it
#   bin/velmo-chat                 a link to the launcher
#   share/applications/<id>.desktop, share/icons/hicolor/*/apps/<id>.*, share/metainfo/<id>.metainfo.xml
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()

set(VELMO_SHARE_DIR "${CMAKE_BINARY_DIR}/share")
string(TIMESTAMP VELMO_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(resources/velmo-chat.desktop.in "${VELMO_SHARE_DIR}/applications/${VELMO_APP_ID}.desktop" @ONLY)
configure_file(resources/velmo-chat.metainfo.xml.in "${VELMO_SHARE_DIR}/metainfo/${VELMO_APP_ID}.metainfo.xml" @ONLY)

# The icon at the theme's usual sizes, rendered from the one drawing.
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(velmo-render-icon tools/render_icon.cpp)
target_link_libraries(velmo-render-icon PRIVATE PkgConfig::PIXBUF)
set(VELMO_ICON_SVG "${CMAKE_SOURCE_DIR}/resources/chat-icon.svg")
set(VELMO_ICON_FILES "")
set(VELMO_ICON_PAYLOAD "")
foreach(size 16 24 32 48 64 128 256)
  set(relative "icons/hicolor/${size}x${size}/apps/${VELMO_APP_ID}.png")
  add_custom_command(OUTPUT "${VELMO_SHARE_DIR}/${relative}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VELMO_SHARE_DIR}/icons/hicolor/${size}x${size}/apps"
    COMMAND velmo-render-icon "${VELMO_ICON_SVG}" ${size} "${VELMO_SHARE_DIR}/${relative}"
    DEPENDS velmo-render-icon "${VELMO_ICON_SVG}" VERBATIM)
  list(APPEND VELMO_ICON_FILES "${VELMO_SHARE_DIR}/${relative}")
  list(APPEND VELMO_ICON_PAYLOAD "share/${relative}=${VELMO_SHARE_DIR}/${relative}")
  install(FILES "${VELMO_SHARE_DIR}/${relative}" DESTINATION "share/icons/hicolor/${size}x${size}/apps")
endforeach()
list(APPEND VELMO_ICON_PAYLOAD "share/icons/hicolor/scalable/apps/${VELMO_APP_ID}.svg=${VELMO_ICON_SVG}")
add_custom_target(velmo_icons ALL DEPENDS ${VELMO_ICON_FILES})

# cmake --install (and make install PREFIX=...).
install(TARGETS velmo-chat velmo-chat-window DESTINATION lib/velmo-chat)
install(FILES "${VELMO_ICON_SVG}" DESTINATION share/icons/hicolor/scalable/apps RENAME "${VELMO_APP_ID}.svg")
install(FILES "${VELMO_SHARE_DIR}/metainfo/${VELMO_APP_ID}.metainfo.xml" DESTINATION share/metainfo)
# The menu entry names the program by its full path (the prefix's bin/ need not
# be on PATH), taken at install time so --prefix and DESTDIR are honoured.
install(CODE "
  set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(READ \"${VELMO_SHARE_DIR}/applications/${VELMO_APP_ID}.desktop\" _entry)
  string(REPLACE \"Exec=velmo-chat\" \"Exec=\\\"\${CMAKE_INSTALL_PREFIX}/lib/velmo-chat/velmo-chat\\\"\" _entry \"\${_entry}\")
  file(WRITE \"\${_root}/share/applications/${VELMO_APP_ID}.desktop\" \"\${_entry}\")
  message(STATUS \"Installing: \${_root}/share/applications/${VELMO_APP_ID}.desktop\")
  file(MAKE_DIRECTORY \"\${_root}/bin\")
  file(CREATE_LINK ../lib/velmo-chat/velmo-chat \"\${_root}/bin/velmo-chat\" SYMBOLIC)
  message(STATUS \"Installing: \${_root}/bin/velmo-chat\")
")

# The installer: a small program that carries the release in its own file and
# installs it (first installation) or replaces a program folder (update).
add_library(velmo_installer STATIC
  src/installer/payload.cpp src/installer/program_swap.cpp src/installer/desktop_entry.cpp
  src/installer/run_installer.cpp src/installer/dependencies.cpp src/update/installer_launch.cpp)
# A program of its own: it sees its own folder and the installer's arguments of
# the update layer, and links nothing of the app.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/layers/installer")
file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/installer" "${CMAKE_BINARY_DIR}/layers/installer/installer" SYMBOLIC)
target_include_directories(velmo_installer PUBLIC "${CMAKE_BINARY_DIR}/layers/installer" "${CMAKE_BINARY_DIR}/layers/update")
# The dependency check and the package service are the launcher's own code.
target_link_libraries(velmo_installer PUBLIC OpenSSL::Crypto velmo_bootstrap)
add_executable(velmo-installer-stub src/installer/main.cpp)
target_link_libraries(velmo-installer-stub PRIVATE velmo_installer)
add_executable(velmo-pack-installer tools/pack_installer.cpp)
target_link_libraries(velmo-pack-installer PRIVATE velmo_installer)
add_executable(velmo-sign-file tools/sign_file.cpp)
target_link_libraries(velmo-sign-file PRIVATE OpenSSL::Crypto)

# make installer: <prefix><version><suffix> as the release listing names it, and
# its detached signature when a signing key is given (-DVELMO_SIGNING_KEY=...).
set(VELMO_INSTALLER_FILE "${CMAKE_BINARY_DIR}/VelmoChat_Duzovu_${VELMO_VERSION}${VELMO_INSTALLER_SUFFIX}")
set(_installer_commands
  COMMAND velmo-pack-installer $<TARGET_FILE:velmo-installer-stub> "${VELMO_INSTALLER_FILE}"
          "program/velmo-chat=$<TARGET_FILE:velmo-chat>"
          "program/velmo-chat-window=$<TARGET_FILE:velmo-chat-window>"
          "share/applications/${VELMO_APP_ID}.desktop=${VELMO_SHARE_DIR}/applications/${VELMO_APP_ID}.desktop"
          "share/metainfo/${VELMO_APP_ID}.metainfo.xml=${VELMO_SHARE_DIR}/metainfo/${VELMO_APP_ID}.metainfo.xml"
          ${VELMO_ICON_PAYLOAD})
set(_installer_outputs "${VELMO_INSTALLER_FILE}")
if(VELMO_INSTALLER_SIGNING_KEY)
  list(APPEND _installer_commands COMMAND velmo-sign-file "${VELMO_INSTALLER_SIGNING_KEY}" "${VELMO_INSTALLER_FILE}")
  list(APPEND _installer_outputs "${VELMO_INSTALLER_FILE}.sig")
else()
  message(STATUS "No VELMO_SIGNING_KEY: make installer builds an unsigned installer, which no update accepts")
endif()
add_custom_command(OUTPUT ${_installer_outputs} ${_installer_commands}
  DEPENDS velmo-installer-stub velmo-pack-installer velmo-sign-file velmo-chat velmo-chat-window ${VELMO_ICON_FILES}
          "${VELMO_SHARE_DIR}/applications/${VELMO_APP_ID}.desktop"
          "${VELMO_SHARE_DIR}/metainfo/${VELMO_APP_ID}.metainfo.xml"
  VERBATIM)
add_custom_target(installer DEPENDS ${_installer_outputs})
