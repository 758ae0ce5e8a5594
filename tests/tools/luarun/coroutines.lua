-- refused resumes, as a script meets them: B resumes A, which waits on B, 2,100 times;
-- then a coroutine refused 2,100 times at the deepest C call runs with the next arguments
local A, B
B = coroutine.create(function()
  local refused = 0
  for i = 1, 2100 do
    local ok, e = coroutine.resume(A, i)
    if not ok and e == "cannot resume non-suspended coroutine" then refused = refused + 1 end
  end
  coroutine.yield(refused == 2100 and "all refused" or refused)
  return "B done"
end)
A = coroutine.create(function()
  print(coroutine.resume(B))
  print(coroutine.resume(B))
  return "A done"
end)
print(coroutine.resume(A))
local co = coroutine.create(function(...) return "ran", arg.n, arg[1] end)
local function deep()
  local ok, e = pcall(deep)
  if ok then return e end
  local refused = 0
  for i = 1, 2100 do
    local ok2, e2 = coroutine.resume(co, "stale")
    if not ok2 and e2 == "C stack overflow" then refused = refused + 1 end
  end
  return refused
end
print(deep())
print(coroutine.resume(co, "fresh"))
