# Warnings that every target of the project builds with.
function(gndecoder_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
