# Bundles the page with esbuild and embeds the twelve served files, Brotli-compressed,
# into the library velmo_assets.
find_program(NODE_PROGRAM node REQUIRED)

set(VELMO_PAGE_DIR "${CMAKE_BINARY_DIR}/page")
set(VELMO_PAGE_FILES
  index.html app.js diagnostics.js platform.js hls.min.js
  style.css android.css diagnostics.css settings.css panels.css look.css emotes.json logo-wide.png)
set(VELMO_PAGE_OUTPUTS "")
foreach(f IN LISTS VELMO_PAGE_FILES)
  list(APPEND VELMO_PAGE_OUTPUTS "${VELMO_PAGE_DIR}/${f}")
endforeach()

file(GLOB_RECURSE VELMO_PAGE_INPUTS CONFIGURE_DEPENDS
  "${CMAKE_SOURCE_DIR}/ui/src/*.js" "${CMAKE_SOURCE_DIR}/ui/*.html" "${CMAKE_SOURCE_DIR}/ui/*.css"
  "${CMAKE_SOURCE_DIR}/ui/emotes.json" "${CMAKE_SOURCE_DIR}/ui/logo-wide.png"
  "${CMAKE_SOURCE_DIR}/ui/build.mjs" "${CMAKE_SOURCE_DIR}/ui/package-lock.json")

add_custom_command(
  OUTPUT ${VELMO_PAGE_OUTPUTS}
  COMMAND "${NODE_PROGRAM}" "${CMAKE_SOURCE_DIR}/ui/build.mjs"
          --settings "${VELMO_GENERATED_DIR}/page-settings.json" --out "${VELMO_PAGE_DIR}"
  DEPENDS ${VELMO_PAGE_INPUTS} "${VELMO_GENERATED_DIR}/page-settings.json"
  WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/ui"
  COMMENT "Bundling the page"
  VERBATIM)

add_executable(velmo_embed_assets tools/embed_assets.cpp)
target_link_libraries(velmo_embed_assets PRIVATE PkgConfig::BROTLI)
target_compile_features(velmo_embed_assets PRIVATE cxx_std_20)

add_custom_command(
  OUTPUT "${VELMO_GENERATED_DIR}/assets_data.cpp"
  COMMAND velmo_embed_assets "${VELMO_GENERATED_DIR}/assets_data.cpp" "${VELMO_PAGE_DIR}" ${VELMO_PAGE_FILES}
  DEPENDS velmo_embed_assets ${VELMO_PAGE_OUTPUTS}
  COMMENT "Compressing and embedding the page"
  VERBATIM)

add_library(velmo_assets STATIC "${VELMO_GENERATED_DIR}/assets_data.cpp")
target_include_directories(velmo_assets PRIVATE "${CMAKE_BINARY_DIR}/layers/shell")
