-- wrk: registrations, each with a name of its own, so that every one is
-- stored. The first argument is a file of form lines from
-- rukato-registration-forms; each request takes the next one.
--   wrk -s register.lua URL -- FORMS
local threads = 0

function setup(thread)
  thread:set("thread_number", threads)
  threads = threads + 1
end

function init(args)
  forms = {}
  for line in io.lines(args[1]) do
    forms[#forms + 1] = line
  end
  sent = 0
  -- Distinct between runs against the same database too.
  prefix = string.format("w%d-%x-", thread_number, math.floor(os.time() % 1048576))
end

function request()
  sent = sent + 1
  local body = forms[(sent % #forms) + 1] .. "&name=" .. prefix .. sent
  return wrk.format("POST", "/cgi-bin/ranking/ranking.cgi",
    { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
end
