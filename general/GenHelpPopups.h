#pragma once
// The short help texts that pop up for a control or a dialog, one per help
// context number, and their binary file (".pht"): the magic "KXPH", version
// 1, the count N, N context numbers, then N texts, each a byte length and the
// bytes; all integers signed 32-bit little-endian. Text bytes are kept as
// they are.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

KX_DECLARE_EXCEPTION(EPopupHelpError, Exception);

class TPopupHelpTopics : public TObject {
public:
  void Add(int32_t Context, const std::string& Text);
  void Clear();
  // The text of the first pair with that context; empty when there is none.
  std::string GetTopic(int32_t Context) const;
  int32_t GetCount() const { return static_cast<int32_t>(FContexts.size()); }

  // Replaces the contents by the file's. A wrong magic or version, a count or
  // length beyond the bytes left, or a file that ends inside the contexts or
  // the texts raises EPopupHelpError "Invalid popup help file" and leaves the
  // contents unchanged; a stream shorter than the 12-byte header keeps the
  // stream's read error.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Stream) const;
  void SaveToFile(const std::string& FileName) const;

private:
  std::vector<int32_t> FContexts;
  std::vector<std::string> FTexts;
};
