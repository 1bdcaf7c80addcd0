# What `cmake --install` puts where, and the two Debian packages that CPack makes of it: kevo, the
# programs (component kevo), and kevo-dev, what a door author builds a door with (component dev).
#
# Each program's install(TARGETS ...) rule stands beside its add_executable, and the API's files
# beside its library (api/); this file adds what belongs to no target: every man page in man/
# (section 1, one per program), the examples and the sample BBS under share/kevo, the sample items
# compiled (share/kevo/ITEMS.BM, which kevo-door runs the quiz door on when the sysop names no
# datafile), the README and the sysop's guide for kevo, the tutorial and the example doors'
# sources for kevo-dev, and each package's copyright and changelog, and kevo's lintian overrides.

file(GLOB kevo_man_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(kevo_man_pages)
foreach(source IN LISTS kevo_man_sources)
  get_filename_component(name ${source} NAME)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${source} ${page}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND kevo_man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${kevo_man_pages})
install(FILES ${kevo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/examples/items.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kevo/examples)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/bbs
  DESTINATION ${CMAKE_INSTALL_DATADIR}/kevo/examples USE_SOURCE_PERMISSIONS
  PATTERN .gitattributes EXCLUDE)

set(kevo_sample_items ${PROJECT_BINARY_DIR}/sample-items)
file(MAKE_DIRECTORY ${kevo_sample_items})
add_custom_command(OUTPUT ${kevo_sample_items}/ITEMS.BM
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/examples/items.txt
    ${kevo_sample_items}/ITEMS.TXT
  COMMAND sh -c "\"$1\" ITEMS.TXT >/dev/null" sh $<TARGET_FILE:bm_comp>
  WORKING_DIRECTORY ${kevo_sample_items}
  DEPENDS bm_comp ${PROJECT_SOURCE_DIR}/examples/items.txt
  VERBATIM)
add_custom_target(sample_datafile ALL DEPENDS ${kevo_sample_items}/ITEMS.BM)
install(FILES ${kevo_sample_items}/ITEMS.BM DESTINATION ${CMAKE_INSTALL_DATADIR}/kevo)

# A native package's changelog, compressed as Debian keeps it.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
  @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9n -f -k ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The lintian tags that remain, each with why it stays.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kevo)

set(kevo_dev_docdir ${CMAKE_INSTALL_DATADIR}/doc/kevo-dev)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${kevo_dev_docdir} COMPONENT dev)
# The door author's documents; the notes on how the house is built stay with the sources.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${kevo_dev_docdir} COMPONENT dev
  PATTERN architecture.md EXCLUDE PATTERN sysop-guide.md EXCLUDE)
foreach(example hello wall)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/${example}/CMakeLists.txt
    ${PROJECT_SOURCE_DIR}/examples/${example}/${example}.cpp
    DESTINATION ${kevo_dev_docdir}/examples/${example} COMPONENT dev)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kevo dev)
set(CPACK_PACKAGE_NAME kevo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "KEVO developers <kevo@example.org>")
# Each package's description starts with its summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "BBS door kit and the BrainyMuffin quiz door
The quiz door bmuffin runs as a door of a RemoteAccess-compatible BBS on
Linux: it shows each caller the next question of a rotating item file,
counts down, shows the answer and hands the call back to the BBS, writing
the caller's record back however the door ends.

bm_comp compiles a text file of questions into the door's item file, and
kevo-bbs makes a sample RemoteAccess installation and lists the fields of
BBS files. kevo-door runs the door for BBS hosts that write DOOR32.SYS,
DOOR.SYS or DORINFO1.DEF (Synchronet, Mystic, ENiGMA, Talisman, WWIV),
kevo-snoop lets the sysop watch a node's screen or take over its keyboard,
and kevo-wall is a one-liner wall door on the same kit.")
set(CPACK_DEBIAN_KEVO_PACKAGE_NAME kevo)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME kevo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libfmt-dev, libncurses-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "BBS door kit KEVO: headers and library for door authors
KEVO is the door kit that the quiz door bmuffin runs on: one kevo::Door
object takes a call over from a BBS's drop file (DOOR32.SYS, DOOR.SYS,
DORINFO1.DEF) or a RemoteAccess installation, shows the caller's screen
on the sysop's console, keeps the status line, the sysop's hotkeys and a
chat, and watches carrier, time and inactivity. This package holds the
C++20 headers, the static library libkevo.a with its CMake package
(find_package(Kevo)) and pkg-config file (kevo), a tutorial and two
example doors.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
