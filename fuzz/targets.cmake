# The fuzz targets, one for each reader of outside input, shared by the fuzz
# build and the replay of their inputs in the test suite:
#   fuzz_each_target(<function>)
# calls <function>(<name> <library> <sources>...) for each; <name> is also
# the folder of its seeds under tests/corpus and of its crash findings under
# tests/corpus/findings. The sources are absolute paths and include the
# target's seam but neither the common code nor a driver.
set(fuzz_source_dir ${CMAKE_CURRENT_LIST_DIR})
set(fuzz_corpus_dir ${CMAKE_CURRENT_LIST_DIR}/../tests/corpus)

function(fuzz_each_target function)
  set(d ${fuzz_source_dir})
  cmake_language(CALL ${function} problem_file evolvo_engine
    ${d}/problem_file_fuzz.cpp ${d}/seam_evolvo.cpp)
  cmake_language(CALL ${function} strategy_file evolvo_engine
    ${d}/strategy_file_fuzz.cpp ${d}/seam_evolvo.cpp)
  cmake_language(CALL ${function} journal evolvo_engine
    ${d}/journal_fuzz.cpp ${d}/seam_evolvo.cpp)
  cmake_language(CALL ${function} answer evolvo_exchange
    ${d}/answer_fuzz.cpp ${d}/seam_evolvo.cpp)
  cmake_language(CALL ${function} measured_data peakprobe_core
    ${d}/measured_data_fuzz.cpp ${d}/seam_peakprobe.cpp)
  cmake_language(CALL ${function} peakprobe_arguments peakprobe_core
    ${d}/peakprobe_arguments_fuzz.cpp ${d}/seam_peakprobe.cpp)
  cmake_language(CALL ${function} sim_config evolvo_coupling_core
    ${d}/sim_config_fuzz.cpp)
  cmake_language(CALL ${function} request evolvo_simulator_side
    ${d}/request_fuzz.cpp)
  cmake_language(CALL ${function} run_files evolvo_runfiles
    ${d}/run_files_fuzz.cpp)
  cmake_language(CALL ${function} series_table evolvo_coupling_core
    ${d}/series_table_fuzz.cpp)
  cmake_language(CALL ${function} multistart_file evolvo_fit_file
    ${d}/multistart_file_fuzz.cpp)
endfunction()

# fuzz_replay_tests(<prefix> <program> <name> <scratch dir> <labels>)
# One test for the seeds of target <name>, named <prefix>.seeds, and one for
# each finding, named <prefix>.finding.<file>, so that each shows by its own
# name. A crash leaves the target's scratch directory behind: in the build
# tree, not in /tmp.
function(fuzz_replay_tests prefix program name scratch labels)
  file(GLOB seeds CONFIGURE_DEPENDS ${fuzz_corpus_dir}/${name}/*)
  set(tests)
  if(seeds)
    add_test(NAME ${prefix}.seeds COMMAND ${program} ${seeds})
    list(APPEND tests ${prefix}.seeds)
  endif()
  file(GLOB findings CONFIGURE_DEPENDS ${fuzz_corpus_dir}/findings/${name}/*)
  foreach(finding ${findings})
    get_filename_component(file ${finding} NAME)
    add_test(NAME ${prefix}.finding.${file} COMMAND ${program} ${finding})
    list(APPEND tests ${prefix}.finding.${file})
  endforeach()
  file(MAKE_DIRECTORY ${scratch})
  if(tests)
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT TMPDIR=${scratch} LABELS "${labels}")
  endif()
endfunction()
