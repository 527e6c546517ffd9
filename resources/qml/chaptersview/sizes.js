.pragma library

// The size texts of the views, in powers of 1000: whole thousands ("Kb") and
// millions ("Mb"), thousand millions with up to two decimals ("Gb", decimal comma).
function bytesConverter(bytes) {
    const b = Number(bytes) || 0
    const abs = Math.abs(b)
    const round2 = function (v) { return Math.round(v * 100) / 100 }
    if (abs < 1e6)
        return Math.trunc(round2(b / 1e3)) + " Kb"
    if (abs < 1e9)
        return Math.trunc(round2(b / 1e6)) + " Mb"
    return String(round2(b / 1e9)).replace(".", ",") + " Gb"
}
