# The project's version as a header in the build tree, for every program's
# --version. Only a header: the target carries its include path and nothing
# else, so it has no sources for project_defaults to set up.
#   target_link_libraries(<target> PRIVATE evolvo_version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${PROJECT_BINARY_DIR}/generated/evolvo_version.h @ONLY)
add_library(evolvo_version INTERFACE)
target_include_directories(evolvo_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
