# Prints every GPS and GLONASS observation of a RINEX 3 observation file as one line:
# "epoch satellite code value", the value as printed. Used to compare two files value by value.
function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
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
/^>/ { epoch = substr($0, 3, 27); next }
{
    sys = substr($0, 1, 1)
    if (sys != "G" && sys != "R") { next }
    satellite = substr($0, 1, 3)
    for (k = 1; k <= count[sys]; k++) {
        value = trim(substr($0, 4 + 16 * (k - 1), 14))
        if (value != "") { print epoch, satellite, codes[sys, k], value }
    }
}
