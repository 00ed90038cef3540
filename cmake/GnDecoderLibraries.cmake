# gndecoder_add_shared_library(<target> <export name> <objects target> LINK <libraries>...):
# the shared library of the core or a component, made of the objects its tests link too:
# SONAME of the major version, alias GnDecoder::<export name>, installed next to the
# libraries it links, which it finds through $ORIGIN.
function(gndecoder_add_shared_library target export_name objects)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "LINK")
    add_library(${target} SHARED $<TARGET_OBJECTS:${objects}>)
    add_library(GnDecoder::${export_name} ALIAS ${target})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_link_libraries(${target} PUBLIC ${arg_LINK})
    set_target_properties(${target} PROPERTIES
        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR} EXPORT_NAME ${export_name}
        INSTALL_RPATH "$ORIGIN")
endfunction()
