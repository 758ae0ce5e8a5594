local t, s = {}, ""
for i = 1, 20 do t[i] = i * i end
for k, v in pairs(t) do if v > 100 and k ~= 12 then s = s .. k .. "," end end
local i = 0
while i < 10 do i = i + 1 if i == 7 then break end end
repeat i = i - 2 until i < 0
local ok = not (1 < 2) or (3 >= 3 and "yes") or nil
return s, i, ok
