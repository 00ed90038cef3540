# Prints what a RINEX 3 observation file says of every GPS and GLONASS observation, one line
# each: "epoch satellite code value lli strength", the value and the two digits as printed
# ("-" for a blank digit); and of every epoch: "epoch > flag clock" (clock "-" when blank).
# The epoch is its time with "_" for each blank: one field.
# Used to compare two files field by field.
function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
function digit(s) { return s == " " || s == "" ? "-" : s }
BEGIN { inHeader = 1 }
inHeader {
    label = trim(substr($0, 61))
    if (label == "SYS / # / OBS TYPES") {
        letter = substr($0, 1, 1)
        if (letter != " ") { sys = letter; count[sys] = 0 }
        for (k = 0; k < 13; k++) {
            code = trim(substr($0, 8 + 4 * k, 3))
            if (code != "") { codes[sys, ++count[sys]] = code }
        }
    }
    if (label == "END OF HEADER") { inHeader = 0 }
    next
}
/^>/ {
    epoch = substr($0, 3, 27)
    gsub(/ /, "_", epoch)  # one field
    clock = trim(substr($0, 42, 15))
    print epoch, ">", substr($0, 32, 1), (clock == "" ? "-" : clock)
    next
}
{
    sys = substr($0, 1, 1)
    if (sys != "G" && sys != "R") { next }
    satellite = substr($0, 1, 3)
    for (k = 1; k <= count[sys]; k++) {
        at = 4 + 16 * (k - 1)
        value = trim(substr($0, at, 14))
        if (value != "") {
            print epoch, satellite, codes[sys, k], value, digit(substr($0, at + 14, 1)),
                digit(substr($0, at + 15, 1))
        }
    }
}
