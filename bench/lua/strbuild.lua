-- String building: numbers to text, concatenation of pieces, lengths and substrings.
local count = 0
for round = 1, 120 do
  local s = ""
  for i = 1, 2000 do
    s = s .. "<" .. i .. ">"
  end
  local parts = {}
  for i = 1, 5000 do
    parts[i] = "item" .. i .. ":" .. (i * 2) .. ";"
  end
  for i = 1, 5000 do
    count = count + string.len(parts[i]) + string.len(string.sub(parts[i], 2, 5))
  end
  count = count + string.len(s) / 1000
end
print("strbuild", count)
