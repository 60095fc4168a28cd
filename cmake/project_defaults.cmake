# Language level and warnings are set per target, so that a target added later
# gets them by one call and nothing leaks into targets of other projects.
#   project_defaults(<target>)
function(project_defaults target)
  target_compile_features(${target} PRIVATE cxx_std_17)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(EVOLVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# One include root per library, holding only the library's own folder under
# its name, so that an include names its library ("base/population.h") and a
# header of a library the target does not link is not found:
#   evolvo_include_root(<target> <name>)
# <name> is the folder's path from the source root (e.g.
# exchange/simulator_side); the folder is the calling directory.
function(evolvo_include_root target name)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
