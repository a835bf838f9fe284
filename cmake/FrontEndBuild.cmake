# Builds the web front end (ui/) with Vite, once per edition, into folders of the build tree.
#
# brenlo_build_front_end(<edition>)
#   Builds the "full" (shipped) or "llm" (with the AI pages) front end into
#   ${PROJECT_BINARY_DIR}/ui-dist-<edition> through the target brenlo_ui_<edition>, which touches
#   ui-dist-<edition>.stamp after every successful build. The build reruns when any source,
#   public file or package file of ui/ changes. Both editions share one C++ program: only the
#   embedded files differ (see EmbeddedFiles.cmake). The type check does not depend on the
#   edition: the first edition built runs it (`npm run build`), the next only bundles
#   (`npm run bundle`), which saves a whole pass of the type checker per build.

find_program(BRENLO_NPM npm REQUIRED)
option(BRENLO_BUILD_LLM_EDITION "also build brenlo-desktop-llm, the edition with the AI pages" ON)

set(BRENLO_UI_DIR "${PROJECT_SOURCE_DIR}/ui")

file(GLOB_RECURSE _brenlo_ui_sources CONFIGURE_DEPENDS
  "${BRENLO_UI_DIR}/src/*" "${BRENLO_UI_DIR}/public/*" "${BRENLO_UI_DIR}/pdfannot/*")
file(GLOB _brenlo_ui_config CONFIGURE_DEPENDS
  "${BRENLO_UI_DIR}/*.html" "${BRENLO_UI_DIR}/*.json" "${BRENLO_UI_DIR}/*.ts")

# The update check's download page hosts, which the front end checks too (joined by ",": a ";"
# would split the command's argument).
list(JOIN BRENLO_UPDATE_PAGE_HOSTS "," _brenlo_ui_update_page_hosts)

function(brenlo_build_front_end edition script)
  set(dist "${PROJECT_BINARY_DIR}/ui-dist-${edition}")
  set(stamp "${PROJECT_BINARY_DIR}/ui-dist-${edition}.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/install-ui-deps.sh"
    COMMAND ${CMAKE_COMMAND} -E env
      "BRENLO_UI_OUT_DIR=${dist}" "BRENLO_EDITION=${edition}"
      "BRENLO_UPDATE_PAGE_HOSTS=${_brenlo_ui_update_page_hosts}"
      "${BRENLO_NPM}" run --silent ${script}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    WORKING_DIRECTORY "${BRENLO_UI_DIR}"
    DEPENDS ${_brenlo_ui_sources} ${_brenlo_ui_config}
    COMMENT "Building the front end (${edition} edition)"
    VERBATIM)
  add_custom_target(brenlo_ui_${edition} ALL DEPENDS "${stamp}")
endfunction()

brenlo_build_front_end(full build)
if(BRENLO_BUILD_LLM_EDITION)
  brenlo_build_front_end(llm bundle)
  # After the full edition: it ran the type check this one skips, and both install the packages.
  add_dependencies(brenlo_ui_llm brenlo_ui_full)
endif()
