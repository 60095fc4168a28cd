# The Debian package: cpack -G DEB in the build folder makes
# evolvo_<version>_<architecture>.deb of everything that cmake --install puts
# under /usr. Name, version and description come from project(); the
# architecture from dpkg.
set(EVOLVO_PACKAGE_MAINTAINER "evolvo maintainers <evolvo@localhost>"
  CACHE STRING "The Maintainer line of the Debian package")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "evolvo")
set(CPACK_PACKAGE_CONTACT ${EVOLVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
  "evolvo tunes the numeric parameters of any outside program, the
simulator, with an evolution strategy: (mu,lambda) selection, discrete
recombination, self-adaptive step sizes and bounds; or, with --strategy
cma, with covariance matrix adaptation. It hands one parameter set at a
time to the simulator through four small text files and takes back one
number, serially or with several simulator instances side by side, on
one machine or a Slurm cluster.
.
The package also holds evolvo-sim, a ready simulator that couples a
program through template files and extraction rules; evolvo-fit, a
least-squares calibration with standard errors through the same coupling;
evolvo-plot, which draws a run's progress and evaluations as PNG pictures
with gnuplot; evolvo-journal-csv, which prints a run's journal as CSV; and
peakprobe, a sample evaluator that turns evolvo into a curve fitter; manual
pages and examples.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${EVOLVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both only for some examples: the plots and the circuit fit.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot, ngspice")
# evolvo-journal-csv is a python3 script; the programs need no python.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3")
# The run-time libraries as dpkg-shlibdeps finds them in the programs (it
# comes with dpkg-dev); declared by hand where it is missing.
find_program(EVOLVO_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(EVOLVO_DPKG_SHLIBDEPS)
if(EVOLVO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # evolvo-sim's RE2 by the package that holds the library linked.
  set(re2_package "")
  find_program(EVOLVO_DPKG_QUERY dpkg-query)
  mark_as_advanced(EVOLVO_DPKG_QUERY)
  if(EVOLVO_DPKG_QUERY AND TARGET PkgConfig::RE2)
    get_target_property(re2_libraries PkgConfig::RE2 INTERFACE_LINK_LIBRARIES)
    list(FILTER re2_libraries INCLUDE REGEX "re2")
    list(GET re2_libraries 0 re2_library)
    file(REAL_PATH ${re2_library} re2_library)
    execute_process(COMMAND ${EVOLVO_DPKG_QUERY} -S ${re2_library}
      OUTPUT_VARIABLE re2_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE ":.*" "" re2_package "${re2_owner}")
  endif()
  if(NOT re2_package)
    set(re2_package libre2-9)
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, ${re2_package}")
endif()

include(CPack)
