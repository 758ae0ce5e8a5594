-- String-keyed tables: insert, look up, delete and traverse.
local keys = {}
for i = 1, 2000 do keys[i] = "key" .. i end
local found = 0
for round = 1, 2500 do
  local h = {}
  for i = 1, 2000 do h[keys[i]] = i end
  for i = 1, 2000 do
    if h[keys[i]] then found = found + 1 end
    if h[keys[2001 - i]] == i then found = found + 1 end
  end
  for i = 1, 2000, 2 do h[keys[i]] = nil end
  local n = 0
  for k, v in pairs(h) do n = n + v end
  for i = 1, 2000, 2 do h[keys[i]] = i end
  found = found + n / 1000
end
print("strtable", found)
