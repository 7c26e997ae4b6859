tell application "System Events" to set visible of process "tovaCAP" to false
