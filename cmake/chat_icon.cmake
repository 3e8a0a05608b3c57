# Compiles the notification icon into the core: resources/chat-icon.png becomes
# the byte array of the generated header velmo/chat_icon_png.hpp. The picture is
# drawn in resources/chat-icon.svg; the PNG is rendered from it once and committed.
set(VELMO_CHAT_ICON "${CMAKE_SOURCE_DIR}/resources/chat-icon.png")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMO_CHAT_ICON}")
file(READ "${VELMO_CHAT_ICON}" velmo_icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," velmo_icon_bytes "${velmo_icon_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
       velmo_icon_bytes "${velmo_icon_bytes}")
file(CONFIGURE OUTPUT "${VELMO_GENERATED_DIR}/velmo/chat_icon_png.hpp" CONTENT [[
// Generated from resources/chat-icon.png by cmake/chat_icon.cmake.
#pragma once

namespace velmo::resources {

inline constexpr unsigned char kChatIconPng[] = {
@velmo_icon_bytes@
};

}  // namespace velmo::resources
]] @ONLY)
