-- Array fill and sum: number keys 1..n in the array part, read and written in loops.
local n = 200000
local total = 0
for round = 1, 10 do
  local t = {}
  for i = 1, n do t[i] = i * 0.5 end
  local s = 0
  for pass = 1, 5 do
    for i = 1, n do s = s + t[i] end
    for i = 1, n do t[i] = t[i] - 1 end
  end
  total = total + s / n
end
print("array", total)
