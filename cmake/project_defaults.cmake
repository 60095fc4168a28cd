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
