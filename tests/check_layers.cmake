# Checks that every source of a layer includes only headers of its own layer and of the
# layers below it:
#   common -> data -> input, tracking, analysis, setup -> driver -> app
#   common -> detection -> setup
# Run as: cmake -DSOURCE_DIR=<repository>/src -P check_layers.cmake
set(allowed_common common)
set(allowed_data common data)
set(allowed_input common data input)
set(allowed_tracking common data tracking)
set(allowed_analysis common data analysis)
set(allowed_detection common detection)
set(allowed_setup common data detection setup)
set(allowed_driver common data detection input tracking analysis setup driver)

set(violations "")
foreach(layer common data detection input tracking analysis setup driver)
  file(GLOB sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  if(NOT sources)
    list(APPEND violations "no sources found in ${SOURCE_DIR}/${layer}")
  endif()
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^/\"]+)/.*$" "\\1" target "${line}")
      list(FIND allowed_${layer} "${target}" found)
      if(found EQUAL -1)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(REPLACE ";" ", " may "${allowed_${layer}}")
        list(APPEND violations "${name} includes ${target}/ (${layer} may include: ${may})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "include rule broken:\n  ${text}")
endif()
message(STATUS "every layer includes only itself and the layers below it")
