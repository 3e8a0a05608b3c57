# Each folder of src/ is one library. A library sees the headers of its own folder
# and, through what it links, those of the layers below it, and nothing else: its
# include path is a folder of its own that holds a link to its source folder only.
# An include that runs upward (storage including irc, say) fails to compile.
function(velmo_layer name)
  cmake_parse_arguments(LAYER "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${name}/*.cpp")
  add_library(velmo_${name} STATIC ${sources})
  set(view "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${view}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${name}" "${view}/${name}" SYMBOLIC)
  target_include_directories(velmo_${name} PUBLIC "${view}" "${VELMO_GENERATED_DIR}")
  target_link_libraries(velmo_${name} PUBLIC ${LAYER_LINKS} PRIVATE ${LAYER_PRIVATE_LINKS})
endfunction()
