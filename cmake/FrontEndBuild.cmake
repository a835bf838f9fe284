# Builds the web front end (ui/) with Vite into a folder of the build tree. Sets, for the step
# that embeds the files into the executable:
#   BRENLO_UI_DIST_DIR    the built front end (index.html, assets/, and ui/public copied as is)
#   BRENLO_UI_DIST_STAMP  a file touched after every successful front-end build
#   BRENLO_UI_TARGET      the target that runs the build
# The build reruns when any source, public file or package file of ui/ changes.

find_program(BRENLO_NPM npm REQUIRED)
set(BRENLO_UI_EDITION "full" CACHE STRING "front-end edition: full (shipped) or llm")
set_property(CACHE BRENLO_UI_EDITION PROPERTY STRINGS full llm)

set(BRENLO_UI_DIR "${PROJECT_SOURCE_DIR}/ui")
set(BRENLO_UI_DIST_DIR "${PROJECT_BINARY_DIR}/ui-dist")
set(BRENLO_UI_DIST_STAMP "${PROJECT_BINARY_DIR}/ui-dist.stamp")
set(BRENLO_UI_TARGET brenlo_ui)

file(GLOB_RECURSE _brenlo_ui_sources CONFIGURE_DEPENDS
  "${BRENLO_UI_DIR}/src/*" "${BRENLO_UI_DIR}/public/*" "${BRENLO_UI_DIR}/pdfannot/*")
file(GLOB _brenlo_ui_config CONFIGURE_DEPENDS
  "${BRENLO_UI_DIR}/*.html" "${BRENLO_UI_DIR}/*.json" "${BRENLO_UI_DIR}/*.ts")

# The update check's download page hosts, which the front end checks too (joined by ",": a ";"
# would split the command's argument).
list(JOIN BRENLO_UPDATE_PAGE_HOSTS "," _brenlo_ui_update_page_hosts)

add_custom_command(
  OUTPUT "${BRENLO_UI_DIST_STAMP}"
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/install-ui-deps.sh"
  COMMAND ${CMAKE_COMMAND} -E env
    "BRENLO_UI_OUT_DIR=${BRENLO_UI_DIST_DIR}" "BRENLO_EDITION=${BRENLO_UI_EDITION}"
    "BRENLO_UPDATE_PAGE_HOSTS=${_brenlo_ui_update_page_hosts}"
    "${BRENLO_NPM}" run --silent build
  COMMAND ${CMAKE_COMMAND} -E touch "${BRENLO_UI_DIST_STAMP}"
  WORKING_DIRECTORY "${BRENLO_UI_DIR}"
  DEPENDS ${_brenlo_ui_sources} ${_brenlo_ui_config}
  COMMENT "Building the front end (${BRENLO_UI_EDITION} edition)"
  VERBATIM)
add_custom_target(${BRENLO_UI_TARGET} ALL DEPENDS "${BRENLO_UI_DIST_STAMP}")
