tell application "System Events" to set miniaturized of front window of process "tovaCAP" to true
