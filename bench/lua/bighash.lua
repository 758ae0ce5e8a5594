-- A large string-keyed table: 100,000 keys "key1".."key100000" stored as values 1..100,000,
-- then 130 passes that each make every key again by concatenation, look it up and sum the
-- values (less the expected ones: the sum stays 0); half the keys removed, the rest
-- traversed, 100,000 new keys inserted and every old key looked up again. The totals are
-- exact and print alike with float and double numbers.
local n = 100000
local h = {}
for i = 1, n do h["key" .. i] = i end
local sum = 0
for pass = 1, 130 do
  for i = 1, n do sum = sum + h["key" .. i] - i end
end
for i = 1, n, 2 do h["key" .. i] = nil end
local left, matched = 0, 0
for k, v in pairs(h) do
  left = left + 1
  if k == "key" .. v then matched = matched + 1 end
end
for i = 1, n do h["new" .. i] = i end
local found = 0
for i = 1, n do if h["key" .. i] then found = found + 1 end end
print("bighash", sum, left, matched, found)
