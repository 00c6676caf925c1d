#include "win32/win32_credential_store.h"

#include <windows.h>

#include <wincred.h>

#include "win32/win32_error_text.h"

namespace vesk {
namespace {

std::wstring target_name() {
  return wide_from_utf8(kRunAuthTarget);
}

}  // namespace

std::string credential_write_error_text(uint32_t last_error) {
  return hresult_error_text(hresult_from_win32(last_error));
}

std::optional<std::string> Win32CredentialStore::read() {
  std::wstring target = target_name();
  PCREDENTIALW record = nullptr;
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &record))
    return std::nullopt;
  std::optional<std::string> blob;
  if (record != nullptr) {
    blob = std::string(reinterpret_cast<const char*>(record->CredentialBlob),
                       record->CredentialBlobSize);
    CredFree(record);
  }
  return blob;
}

Result<void> Win32CredentialStore::write(std::string_view blob) {
  std::wstring target = target_name();
  std::string bytes(blob);
  CREDENTIALW record{};
  record.Flags = 0;
  record.Type = CRED_TYPE_GENERIC;
  record.TargetName = target.data();
  record.Comment = nullptr;
  record.CredentialBlobSize = static_cast<DWORD>(bytes.size());
  record.CredentialBlob = reinterpret_cast<LPBYTE>(bytes.data());
  record.Persist = CRED_PERSIST_LOCAL_MACHINE;
  record.AttributeCount = 0;
  record.Attributes = nullptr;
  record.TargetAlias = nullptr;
  record.UserName = target.data();
  if (!CredWriteW(&record, 0))
    return make_error(credential_write_error_text(GetLastError()));
  return success();
}

void Win32CredentialStore::remove() {
  std::wstring target = target_name();
  (void)CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
}

}  // namespace vesk
