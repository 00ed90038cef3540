# gndecoder_export_interface_only(<target>): a component library's dynamic symbols are its own
# exported declarations in namespace gn (cmake/GnDecoderComponent.map); the instantiations of
# the standard library that its code uses stay local.
function(gndecoder_export_interface_only target)
    set(map ${PROJECT_SOURCE_DIR}/cmake/GnDecoderComponent.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()
