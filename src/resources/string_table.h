#pragma once

// The string table. Returns the text with that number, or nullptr when there is none.
const char* LoadResourceString(int id);

// Parts of the document template string (string 129), separated by "\n" in this order.
enum class DocStringIndex {
  WindowTitle = 0,
  DocName,  // base of the titles of new views: "Orvane" gives "Orvane1", "Orvane2", ...
  FileNewName,
  FilterName,
  FilterExt,
  RegFileTypeId,
  RegFileTypeName,
};
