# Sourced by the binary checks: the DLLs a Windows binary of ours may import, all part of Windows.
# is_windows_system_dll NAME: status 0 when NAME (any case) is one of them.
is_windows_system_dll() {
  case "${1,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | ntdll.dll | advapi32.dll | \
      bcrypt.dll | user32.dll) return 0 ;;
    *) return 1 ;;
  esac
}
