# CPython 3.12 of a Windows x64 host, for the cross build: the include tree
# and the import library of python312.dll that windows/build.sh makes
# (VELMORA_PYTHON_INCLUDE, VELMORA_PYTHON_IMPORT_LIBRARY), and the file names
# that the Windows interpreter gives extension modules.
foreach(setting VELMORA_PYTHON_INCLUDE VELMORA_PYTHON_IMPORT_LIBRARY)
    if(NOT EXISTS "${${setting}}")
        message(FATAL_ERROR "${setting} must name what windows/build.sh made")
    endif()
endforeach()

set(Python_FOUND TRUE)
set(Python_Development.Module_FOUND TRUE)
set(Python_VERSION 3.12)
set(Python_VERSION_MAJOR 3)
set(Python_VERSION_MINOR 12)
set(Python_INCLUDE_DIRS "${VELMORA_PYTHON_INCLUDE}")

if(NOT TARGET Python::Module)
    add_library(Python::Module UNKNOWN IMPORTED)
    set_target_properties(Python::Module PROPERTIES
        IMPORTED_LOCATION "${VELMORA_PYTHON_IMPORT_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${VELMORA_PYTHON_INCLUDE}")
endif()

function(Python_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MODULE;WITH_SOABI" "" "")
    add_library(${name} MODULE ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE Python::Module)
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".cp312-win_amd64.pyd")
endfunction()
