// The npm package "soap" as a client of calculadora-divisas, built from the
// service's own description (URL?WSDL) and calling it at the address that
// description gives. Calls ConversionRate for each FROM:TO argument and
// prints one JSON line per call: its result, or its fault.
'use strict';

const soap = require('soap');

async function main() {
  const [service, ...pairs] = process.argv.slice(2);
  const client = await soap.createClientAsync(`${service}?WSDL`);
  for (const pair of pairs) {
    const [from, to] = pair.split(':');
    try {
      const [answer] = await client.ConversionRateAsync({ FromCurrency: from, ToCurrency: to });
      console.log(JSON.stringify({ from, to, result: answer.ConversionRateResult }));
    } catch (error) {
      const fault = error.root && error.root.Envelope && error.root.Envelope.Body
        && error.root.Envelope.Body.Fault;
      if (!fault) throw error;
      console.log(JSON.stringify({
        from, to,
        status: error.response && error.response.status,
        faultcode: fault.faultcode,
        faultstring: fault.faultstring,
      }));
    }
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
