// A component for the registration tests: its registration succeeds when its file name holds
// "aceita" and fails otherwise, as regsvr32 then reports in its exit code.
#include <windows.h>

#include <cwchar>

namespace {

HMODULE OwnModule() {
  HMODULE module = nullptr;
  const DWORD flags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (!::GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&OwnModule), &module)) return nullptr;
  return module;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  const HMODULE module = OwnModule();
  wchar_t name[MAX_PATH] = {};
  const DWORD length = module ? ::GetModuleFileNameW(module, name, MAX_PATH) : 0;
  if (length == 0 || length >= MAX_PATH) return E_FAIL;
  return std::wcsstr(name, L"aceita") ? S_OK : E_FAIL;
}
